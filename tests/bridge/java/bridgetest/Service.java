package bridgetest;

// Implemented by one provider in each of several nested jars.
public interface Service {
    String name();
}
