// A class whose static initialiser throws.
public class BadInit {
    static {
        if (true) {
            throw new RuntimeException("static initialiser of BadInit");
        }
    }

    public static void main(String[] args) {
        System.out.println("unreachable");
    }
}
