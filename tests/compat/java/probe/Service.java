package probe;

// A service with a provider in two jars: ServiceLoader lists them in search order.
public interface Service {
    String name();
}
