package bridgetest;

// This copy lies at the top level of the executable's archive; another
// copy lies in a nested jar.
public class Dup {
    public static String origin() {
        return "top";
    }
}
