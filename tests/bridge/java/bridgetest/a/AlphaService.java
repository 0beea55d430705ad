package bridgetest.a;

public class AlphaService implements bridgetest.Service {
    public String name() {
        return "alpha";
    }
}
