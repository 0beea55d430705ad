package probe.mr;

// The copy for feature version 9 of a multi-release jar.
public class Which {
    public static String version() {
        return "9";
    }
}
