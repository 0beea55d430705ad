package bridgetest.deep;

public class DeepService implements bridgetest.Service {
    public String name() {
        return "deep";
    }
}
