package probe.mr;

// The copy for feature version 21 of a multi-release jar.
public class Which {
    public static String version() {
        return "21";
    }
}
