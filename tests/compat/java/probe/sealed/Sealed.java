package probe.sealed;

// In a package that the main jar's manifest seals.
public class Sealed {
}
