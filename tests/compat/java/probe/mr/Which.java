package probe.mr;

// The base copy of a multi-release jar's class.
public class Which {
    public static String version() {
        return "base";
    }
}
