package probe.alpha;

public class AlphaService implements probe.Service {
    public String name() {
        return "alpha";
    }
}
