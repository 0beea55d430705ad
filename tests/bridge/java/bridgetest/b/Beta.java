package bridgetest.b;

// Its superclass lies in another nested jar, so defining it loads that
// class through the same loader first.
public class Beta extends bridgetest.a.Alpha {
    public String describe() {
        return "beta<" + super.describe() + ">";
    }
}
