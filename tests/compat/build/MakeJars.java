import java.io.File;
import java.io.FileInputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.jar.JarEntry;
import java.util.jar.JarOutputStream;

// Writes the differential probe's jars from the compiled classes:
//   MakeJars <probe classes> <variant classes> <output folder>
// The variant folder holds one sub-folder per second copy of a class (the
// multi-release copies mr9 ... mr30, the duplicates dupaa and dupzz, and
// module). Every entry gets one fixed time, so that a connection's
// last-modified value is the entry's own.
public class MakeJars {
    static final long TIME = 1622110830000L;  // 2021-05-27, a time with odd seconds

    final File classes;
    final File variants;
    final File out;

    MakeJars(String[] args) {
        classes = new File(args[0]);
        variants = new File(args[1]);
        out = new File(args[2]);
    }

    static final class Jar {
        final List<String> names = new ArrayList<>();
        final List<byte[]> data = new ArrayList<>();
        String manifest;

        Jar add(String name, byte[] bytes) {
            names.add(name);
            data.add(bytes);
            return this;
        }

        Jar text(String name, String text) {
            return add(name, text.getBytes(StandardCharsets.UTF_8));
        }

        void write(File file) throws IOException {
            file.getParentFile().mkdirs();
            try (JarOutputStream jar = new JarOutputStream(new FileOutputStream(file))) {
                if (manifest != null) put(jar, "META-INF/MANIFEST.MF", manifest.getBytes(StandardCharsets.UTF_8));
                for (int i = 0; i < names.size(); ++i) put(jar, names.get(i), data.get(i));
            }
        }

        static void put(JarOutputStream jar, String name, byte[] bytes) throws IOException {
            JarEntry e = new JarEntry(name);
            e.setTime(TIME);
            jar.putNextEntry(e);
            jar.write(bytes);
            jar.closeEntry();
        }
    }

    static byte[] read(File file) throws IOException {
        try (InputStream in = new FileInputStream(file)) {
            return in.readAllBytes();
        }
    }

    // Every class file of `className` (dots) and its nested classes.
    void addClass(Jar jar, File root, String className, String prefix) throws IOException {
        String path = className.replace('.', '/');
        File folder = new File(root, path).getParentFile();
        String base = new File(path).getName();
        File[] files = folder.listFiles();
        if (files == null) throw new IOException("no folder " + folder);
        boolean found = false;
        java.util.Arrays.sort(files);
        for (File f : files) {
            String n = f.getName();
            if (n.equals(base + ".class") || (n.startsWith(base + "$") && n.endsWith(".class"))) {
                String dir = path.substring(0, path.length() - base.length());
                jar.add(prefix + dir + n, read(f));
                found = true;
            }
        }
        if (!found) throw new IOException("no class " + className + " in " + root);
    }

    void addClass(Jar jar, String className) throws IOException {
        addClass(jar, classes, className, "");
    }

    void run() throws IOException {
        new Jar().text("top.txt", "top").write(new File(out, "top.jar"));
        try (OutputStream top = new FileOutputStream(new File(out, "top.txt"))) {
            top.write("top".getBytes(StandardCharsets.UTF_8));
        }

        Jar app = new Jar();
        app.manifest = "Manifest-Version: 1.0\r\n"
                + "Created-By: probe\r\n"
                + "Implementation-Title: probe-app\r\n"
                + "Implementation-Version: 1.2.3\r\n"
                + "Implementation-Vendor: Probe Makers\r\n"
                + "Specification-Title: probe-spec\r\n"
                + "Specification-Version: 4.5\r\n"
                + "Specification-Vendor: Spec Makers\r\n"
                + "Multi-Release: true\r\n"
                + "Class-Path: lib/missing.jar\r\n"
                + "  lib/extra.jar\r\n"
                + "\r\n"
                + "Name: probe/sealed/\r\n"
                + "Sealed: true\r\n"
                + "Implementation-Version: 9.9\r\n"
                + "\r\n"
                + "Name: probe/res.txt\r\n"
                + "X-Probe: entry-attr\r\n"
                + "\r\n";
        addClass(app, "probe.Main");
        addClass(app, "probe.Helper");
        addClass(app, "probe.Service");
        addClass(app, "probe.handlers.probeproto.Handler");
        addClass(app, "probe.sealed.Sealed");
        addClass(app, "probe.mr.Which");
        for (String v : new String[] {"9", "11", "17", "21", "30"})
            addClass(app, new File(variants, "mr" + v), "probe.mr.Which", "META-INF/versions/" + v + "/");
        app.add("module-info.class", read(new File(variants, "module/module-info.class")));
        app.add("META-INF/versions/9/module-info.class", read(new File(variants, "module/module-info.class")));
        app.text("probe/mr.txt", "base");
        app.text("META-INF/versions/11/probe/mr.txt", "v11");
        app.text("META-INF/versions/30/probe/mr.txt", "v30");
        app.text("probe/res.txt", "res");
        app.text("probe/other.txt", "other");
        app.text("top-of-jar.txt", "top-of-jar");
        app.text("a/b.txt", "a-b");
        app.text("odd/a b!c%d+e\u00e9.txt", "odd");
        app.text("odd/x y%.txt", "odd-relative");
        app.write(new File(out, "app.jar"));

        Jar zz = new Jar();
        zz.text("dup.txt", "zz");
        addClass(zz, new File(variants, "dupzz"), "probe.dup.Dup", "");
        addClass(zz, "probe.zz.ZzService");
        addClass(zz, "probe.sealed.Intruder");
        zz.text("META-INF/services/probe.Service", "probe.zz.ZzService\n");
        zz.write(new File(out, "lib/zz.jar"));

        Jar aa = new Jar();
        aa.text("dup.txt", "aa");
        aa.text("cp.txt", "aa");
        addClass(aa, new File(variants, "dupaa"), "probe.dup.Dup", "");
        addClass(aa, "probe.alpha.AlphaService");
        aa.text("META-INF/services/probe.Service", "# providers\nprobe.alpha.AlphaService\n");
        aa.write(new File(out, "lib/aa.jar"));

        Jar extra = new Jar();
        extra.text("cp.txt", "extra");
        addClass(extra, "probe.extra.Extra");
        extra.write(new File(out, "lib/extra.jar"));

        Jar deep = new Jar();
        deep.manifest = "Manifest-Version: 1.0\r\nImplementation-Title: probe-deep\r\n"
                + "Implementation-Version: deep-1\r\nSpecification-Version: 7\r\n\r\n";
        addClass(deep, "probe.deep.Deep");
        deep.text("probe/deep/deep.txt", "deep");
        deep.text("probe/deep/deep2.txt", "deep2");
        deep.write(new File(out, "deep.jar"));

        Jar outer = new Jar();
        addClass(outer, "probe.outer.Outer");
        outer.add("inner/deep.jar", read(new File(out, "deep.jar")));
        outer.write(new File(out, "outer.jar"));

        Jar signed = new Jar();
        signed.manifest = "Manifest-Version: 1.0\r\n\r\n";
        addClass(signed, "probe.signed.Signed");
        signed.write(new File(out, "signed.jar"));
    }

    public static void main(String[] args) throws IOException {
        new MakeJars(args).run();
    }
}
