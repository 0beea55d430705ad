package bridgetest;

// The nested jar's copy of a class that also lies at the top level.
public class Dup {
    public static String origin() {
        return "nested";
    }
}
