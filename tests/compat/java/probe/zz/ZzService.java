package probe.zz;

public class ZzService implements probe.Service {
    public String name() {
        return "zz";
    }
}
