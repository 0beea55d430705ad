package probe.mr;

// The copy for feature version 30 of a multi-release jar.
public class Which {
    public static String version() {
        return "30";
    }
}
