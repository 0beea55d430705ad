package bridgetest;

// The nested jar's copy of a class that also lies on the class path.
public class Shadow {
    public static String origin() {
        return "archive";
    }
}
