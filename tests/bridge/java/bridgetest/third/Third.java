package bridgetest.third;

// Lies three archive levels deep, below what the launcher opens.
public class Third {
    public String describe() {
        return "third";
    }
}
