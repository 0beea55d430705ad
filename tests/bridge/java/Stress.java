import java.io.IOException;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Collections;
import java.util.Enumeration;
import java.util.List;
import java.util.Random;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.zip.ZipEntry;
import java.util.zip.ZipFile;

// Lies at the top level of the executable, so that the archive's loader has
// not been used when it starts: its threads make the first native calls at
// once. Arguments: the thread count, then for each jar nested in the
// executable its name in the archive and its path on disk. Every thread
// walks every entry of every jar in an order of its own, loading each class
// through the archive's loader and reading each entry as a resource, and
// compares the bytes with the jar on disk, as many times as the system
// property stress.rounds says (default once). At the end it lists the files
// the process has open and mapped.
public class Stress {
    public static void main(String[] args) throws Exception {
        final ClassLoader loader = Thread.currentThread().getContextClassLoader();
        final int threads = Integer.parseInt(args[0]);
        final int rounds = Integer.getInteger("stress.rounds", 1);
        final List<String[]> work = new ArrayList<>();  // {resource name, expected bytes as ISO-8859-1}
        final List<String> classNames = new ArrayList<>();
        for (int i = 1; i + 1 < args.length; i += 2) {
            try (ZipFile zip = new ZipFile(args[i + 1])) {
                for (ZipEntry e : Collections.list(zip.entries())) {
                    if (e.isDirectory()) continue;
                    String name = e.getName();
                    byte[] bytes;
                    try (InputStream in = zip.getInputStream(e)) {
                        bytes = in.readAllBytes();
                    }
                    // The manifest and services files exist in several jars.
                    if (name.startsWith("META-INF/")) continue;
                    work.add(new String[] {name, new String(bytes, "ISO-8859-1")});
                    if (name.endsWith(".class") && !name.contains("-")) {
                        classNames.add(name.substring(0, name.length() - 6).replace('/', '.'));
                    }
                }
            }
        }
        final AtomicInteger classes = new AtomicInteger(), resources = new AtomicInteger();
        final List<String> failures = Collections.synchronizedList(new ArrayList<>());
        final CountDownLatch start = new CountDownLatch(1);
        List<Thread> pool = new ArrayList<>();
        for (int t = 0; t < threads; ++t) {
            final int seed = t;
            Thread thread = new Thread(() -> {
                List<String[]> mine = new ArrayList<>(work);
                Collections.shuffle(mine, new Random(seed));
                List<String> names = new ArrayList<>(classNames);
                Collections.shuffle(names, new Random(seed + 1000));
                try {
                    start.await();
                } catch (InterruptedException e) {
                    return;
                }
                int c = 0, r = 0;
                for (int round = 0; round < rounds; ++round) {
                    for (int i = 0; i < Math.max(mine.size(), names.size()); ++i) {
                        if (i < names.size()) {
                            try {
                                Class<?> k = Class.forName(names.get(i), false, loader);
                                if (k.getClassLoader() != loader) failures.add("loader of " + names.get(i));
                                ++c;
                            } catch (Throwable e) {
                                failures.add(names.get(i) + ": " + e);
                            }
                        }
                        if (i < mine.size()) {
                            String[] item = mine.get(i);
                            try (InputStream in = loader.getResourceAsStream(item[0])) {
                                String got = in == null ? null : new String(in.readAllBytes(), "ISO-8859-1");
                                if (!item[1].equals(got)) failures.add("bytes of " + item[0]);
                                ++r;
                            } catch (IOException e) {
                                failures.add(item[0] + ": " + e);
                            }
                        }
                    }
                }
                classes.addAndGet(c);
                resources.addAndGet(r);
            });
            pool.add(thread);
            thread.start();
        }
        start.countDown();
        for (Thread thread : pool) thread.join();
        System.out.println("classes=" + classes.get());
        System.out.println("resources=" + resources.get());
        System.out.println("failures=" + failures.size());
        for (int i = 0; i < Math.min(10, failures.size()); ++i) System.out.println("failure=" + failures.get(i));
        listOpenFiles();
        System.out.println("done");
    }

    static void listOpenFiles() throws IOException {
        try (var fds = Files.list(Paths.get("/proc/self/fd"))) {
            for (Path fd : (Iterable<Path>) fds::iterator) {
                try {
                    System.out.println("fd=" + Files.readSymbolicLink(fd));
                } catch (IOException e) {
                    // closed meanwhile (the listing's own descriptor)
                }
            }
        }
        for (String line : Files.readAllLines(Paths.get("/proc/self/maps"))) {
            int slash = line.indexOf('/');
            if (slash >= 0) System.out.println("map=" + line.substring(slash));
        }
    }
}
