package bridgetest.junit;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.DisplayName;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// Run by the JUnit console launcher from a jar nested in the executable.
class SampleTest {
    @Test
    @DisplayName("adds numbers")
    void addsNumbers() {
        assertEquals(4, 2 + 2);
    }

    @Test
    void readsAResourceOfItsJar() throws Exception {
        try (InputStream in = SampleTest.class.getResourceAsStream("/sample.txt")) {
            assertEquals("sample", new String(in.readAllBytes(), StandardCharsets.UTF_8));
        }
    }

    @ParameterizedTest
    @ValueSource(ints = {1, 2, 3})
    void positive(int value) {
        assertTrue(value > 0);
    }
}
