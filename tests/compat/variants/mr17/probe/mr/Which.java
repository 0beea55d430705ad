package probe.mr;

// The copy for feature version 17 of a multi-release jar.
public class Which {
    public static String version() {
        return "17";
    }
}
