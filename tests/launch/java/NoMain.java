// A class without a static main(String[]).
public class NoMain {
    public static void main(int value) {
    }
}
