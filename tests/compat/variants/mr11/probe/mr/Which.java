package probe.mr;

// The copy for feature version 11 of a multi-release jar.
public class Which {
    public static String version() {
        return "11";
    }
}
