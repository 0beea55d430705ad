package bridgetest.junit;

import static org.junit.jupiter.api.Assertions.assertEquals;

import org.junit.jupiter.api.Test;

// One passing and one failing test: the launcher must report the failure.
class FailingTest {
    @Test
    void passes() {
        assertEquals(1, 1);
    }

    @Test
    void fails() {
        assertEquals("expected", "actual");
    }
}
