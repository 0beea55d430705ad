package probe.extra;

// In lib/extra.jar, reached through the main jar's Class-Path.
public class Extra {
}
