package probe.signed;

// In a signed jar.
public class Signed {
}
