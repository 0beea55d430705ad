package probe.outer;

// In outer.jar, which holds inner/deep.jar.
public class Outer {
}
