package probe;

// A second class of the main jar: shares its code source and package.
public class Helper {
    public static String hello() {
        return "helper";
    }
}
