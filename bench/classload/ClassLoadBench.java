import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

// Loads every class of a jar through the context class loader: the archive's
// loader in a generated executable, the application class loader under
// `java -cp`. The class names come from the jar on disk, outside the timing.
// Prints the time of the loading and the process's memory afterwards.
public class ClassLoadBench {
    public static void main(String[] args) throws Exception {
        List<String> names = new ArrayList<>();
        try (ZipFile zip = new ZipFile(args[0])) {
            for (ZipEntry e : Collections.list(zip.entries())) {
                String n = e.getName();
                if (n.endsWith(".class") && !n.startsWith("META-INF/") && !n.contains("-")) {
                    names.add(n.substring(0, n.length() - 6).replace('/', '.'));
                }
            }
        }
        ClassLoader loader = Thread.currentThread().getContextClassLoader();
        int failed = 0;
        long start = System.nanoTime();
        for (String name : names) {
            try {
                Class.forName(name, false, loader);
            } catch (Throwable e) {
                ++failed;
            }
        }
        long elapsed = System.nanoTime() - start;
        System.out.println("classes=" + names.size());
        System.out.println("failed=" + failed);
        System.out.println("load.us=" + elapsed / 1000);
        System.out.println("loader=" + loader.getClass().getName());
        System.out.println("java.home=" + System.getProperty("java.home"));
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmHWM:") || line.startsWith("VmRSS:")) {
                System.out.println(line.substring(0, 5) + ".kb=" + line.replaceAll("[^0-9]", ""));
            }
        }
    }
}
