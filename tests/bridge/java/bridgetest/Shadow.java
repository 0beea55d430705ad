package bridgetest;

// This copy lies in a jar on the configured class path; another copy lies
// in a nested jar.
public class Shadow {
    public static String origin() {
        return "classpath";
    }
}
