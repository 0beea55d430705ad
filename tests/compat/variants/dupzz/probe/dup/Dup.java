package probe.dup;

// The copy in lib/zz.jar of a class that two jars hold.
public class Dup {
    public static String which() {
        return "zz";
    }
}
