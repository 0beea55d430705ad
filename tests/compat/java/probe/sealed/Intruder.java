package probe.sealed;

// Packed into another jar than its sealed package: loading it is a sealing violation.
public class Intruder {
}
