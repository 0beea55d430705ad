package bridgetest.outer;

public class Outer {
    public String describe() {
        return "outer";
    }
}
