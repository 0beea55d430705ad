package probe.dup;

// The copy in lib/aa.jar of a class that two jars hold.
public class Dup {
    public static String which() {
        return "aa";
    }
}
