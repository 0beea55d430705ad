import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.CodeSigner;
import java.security.cert.X509Certificate;
import java.util.jar.JarInputStream;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

// The signers that the launcher's class loader finds in variants of a signed
// jar, made in memory from it: "label value" lines.
//   SignersCheck <signed jar>
public class SignersCheck {
    static Method signersOf;

    public static void main(String[] args) throws Exception {
        signersOf = Class.forName("com.tarnwick.zun.KorvaneClassLoader").getDeclaredMethod("signersOf",
                JarInputStream.class);
        signersOf.setAccessible(true);
        byte[] signed = Files.readAllBytes(Paths.get(args[0]));
        print("as-signed", signed);
        print("entry-added-after-signing", copy(signed, null, "probe/signed/Added.txt", false));
        print("signed-class-changed", copy(signed, "probe/signed/Signed.class", null, false));
        print("signature-files-removed", copy(signed, null, null, true));
        print("not-a-jar", "not a jar".getBytes());
    }

    // As the natives call it: over a verifying stream of the bytes, with
    // whatever is thrown taken as no signers.
    static void print(String label, byte[] jar) throws Exception {
        CodeSigner[] signers;
        try {
            signers = (CodeSigner[]) signersOf.invoke(null, new JarInputStream(new ByteArrayInputStream(jar), true));
        } catch (InvocationTargetException | IOException | SecurityException e) {
            signers = null;
        }
        if (signers == null) {
            System.out.println(label + " none");
            return;
        }
        X509Certificate first = (X509Certificate) signers[0].getSignerCertPath().getCertificates().get(0);
        System.out.println(label + " signers=" + signers.length + " " + first.getSubjectX500Principal().getName());
    }

    // The jar's entries in order: `change` with its last byte altered,
    // `add` appended, the signature files left out when asked.
    static byte[] copy(byte[] jar, String change, String add, boolean unsign) throws Exception {
        ByteArrayOutputStream bytes = new ByteArrayOutputStream();
        try (ZipInputStream in = new ZipInputStream(new ByteArrayInputStream(jar));
             ZipOutputStream out = new ZipOutputStream(bytes)) {
            for (ZipEntry e = in.getNextEntry(); e != null; e = in.getNextEntry()) {
                String name = e.getName();
                if (unsign && name.startsWith("META-INF/") && !name.equals("META-INF/MANIFEST.MF")) continue;
                byte[] data = in.readAllBytes();
                if (name.equals(change)) data[data.length - 1] ^= 1;
                out.putNextEntry(new ZipEntry(name));
                out.write(data);
                out.closeEntry();
            }
            if (add != null) {
                out.putNextEntry(new ZipEntry(add));
                out.write("added".getBytes());
                out.closeEntry();
            }
        }
        return bytes.toByteArray();
    }
}
