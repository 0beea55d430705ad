import java.time.Instant;

public class Hello {
    public static void main(String[] args) {
        System.out.println("Hello from " + System.getProperty("java.vm.version"));
        // The wall-clock moment main ends, in microseconds since the epoch,
        // for the benchmark to set against the moment the process started.
        Instant end = Instant.now();
        System.out.println(end.getEpochSecond() * 1000000L + end.getNano() / 1000);
    }
}
