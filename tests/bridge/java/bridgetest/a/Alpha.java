package bridgetest.a;

public class Alpha {
    public String describe() {
        return "alpha";
    }

    public static class Inner {
        public String describe() {
            return "alpha-inner";
        }
    }
}
