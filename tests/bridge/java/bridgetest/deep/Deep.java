package bridgetest.deep;

// Lies in a jar nested in a nested jar; uses a class of the outer jar.
public class Deep {
    public String describe() {
        return "deep+" + new bridgetest.outer.Outer().describe();
    }
}
