package bridgetest.b;

public class BetaService implements bridgetest.Service {
    public String name() {
        return "beta";
    }
}
