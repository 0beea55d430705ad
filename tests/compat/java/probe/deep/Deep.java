package probe.deep;

// In inner/deep.jar inside outer.jar: two levels deep when packed.
public class Deep {
}
