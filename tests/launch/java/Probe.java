import java.lang.management.ManagementFactory;
import java.util.List;

// Reports what the launcher handed to the VM and the main method, then does
// what its first argument asks for.
public class Probe {
    static int depth;

    static void recurse() {
        depth++;
        recurse();
    }

    static String units(String s) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < s.length(); i++) {
            if (i > 0) b.append(' ');
            b.append(Integer.toHexString(s.charAt(i)));
        }
        return b.toString();
    }

    public static void main(String[] args) throws Exception {
        System.out.println("args.length=" + args.length);
        for (int i = 0; i < args.length; i++) {
            System.out.println("arg" + i + "=" + units(args[i]));
        }
        List<String> input = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (int i = 0; i < input.size(); i++) {
            System.out.println("input" + i + "=" + input.get(i));
        }
        String[] keys = {"java.class.path", "zun.app.path", "application.home",
                         "java.protocol.handler.pkgs", "user.dir", "probe.value", "java.version"};
        for (String key : keys) {
            System.out.println(key + "=" + System.getProperty(key));
        }
        ClassLoader context = Thread.currentThread().getContextClassLoader();
        System.out.println("context=" + (context == null ? "null" : context.getClass().getName()));
        String command = args.length > 0 ? args[0] : "";
        switch (command) {
            case "exit":
                System.exit(Integer.parseInt(args[1]));
                break;
            case "throw":
                throw new IllegalStateException("thrown by probe");
            case "thread":
                Thread t = new Thread(() -> {
                    try {
                        Thread.sleep(Long.parseLong(args[1]));
                    } catch (InterruptedException e) {
                        return;
                    }
                    System.out.println("thread done");
                });
                t.start();
                break;
            case "recurse":
                try {
                    recurse();
                } catch (StackOverflowError e) {
                    System.out.println("caught StackOverflowError depth>" + (depth / 1000) * 1000);
                }
                break;
            case "sleep":
                System.out.println("sleeping");
                System.out.flush();
                Thread.sleep(Long.parseLong(args[1]));
                break;
            default:
                break;
        }
        System.out.println("main done");
    }
}
