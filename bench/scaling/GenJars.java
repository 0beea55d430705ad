import java.io.BufferedOutputStream;
import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.FileOutputStream;
import java.io.IOException;
import java.util.Random;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

// Writes JARS jars of CLASSES class files each into DIR (g0.jar, g1.jar, ...),
// entries deflated as an ordinary build writes them. Every class is a valid
// empty class (no members) carrying an attribute of pseudo-random bytes that
// the VM ignores, so that an entry takes about 1.2 KB in the jar, the weight
// of a typical class of a real library. Nothing ever loads them: they are
// the bytes a start must not pay for. Fixed seed, so the same arguments
// write the same bytes.
//
//   java GenJars.java DIR JARS CLASSES
public class GenJars {
    static final int PAD = 1010;

    static byte[] classFile(String name, Random random) throws IOException {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream(PAD + 128);
        DataOutputStream out = new DataOutputStream(bytes);
        out.writeInt(0xCAFEBABE);
        out.writeShort(0);
        out.writeShort(52);
        out.writeShort(6); // constant pool: 5 entries
        out.writeByte(7); out.writeShort(2); // #1 this class
        out.writeByte(1); out.writeUTF(name); // #2
        out.writeByte(7); out.writeShort(4); // #3 super class
        out.writeByte(1); out.writeUTF("java/lang/Object"); // #4
        out.writeByte(1); out.writeUTF("Padding"); // #5 attribute name
        out.writeShort(0x0021); // public super
        out.writeShort(1);
        out.writeShort(3);
        out.writeShort(0); // interfaces
        out.writeShort(0); // fields
        out.writeShort(0); // methods
        out.writeShort(1); // attributes
        out.writeShort(5);
        byte[] pad = new byte[PAD];
        random.nextBytes(pad);
        out.writeInt(pad.length);
        out.write(pad);
        out.flush();
        return bytes.toByteArray();
    }

    public static void main(String[] args) throws IOException {
        String dir = args[0];
        int jars = Integer.parseInt(args[1]);
        int classes = Integer.parseInt(args[2]);
        Random random = new Random(14);
        for (int j = 0; j < jars; ++j) {
            try (ZipOutputStream zip = new ZipOutputStream(
                    new BufferedOutputStream(new FileOutputStream(dir + "/g" + j + ".jar"), 1 << 16))) {
                for (int c = 0; c < classes; ++c) {
                    String name = "gen/j" + j + "/p" + (c / 500) + "/C" + c;
                    ZipEntry entry = new ZipEntry(name + ".class");
                    entry.setTime(0);
                    zip.putNextEntry(entry);
                    zip.write(classFile(name, random));
                    zip.closeEntry();
                }
            }
        }
    }
}
