// Reports the runtime's splash as the application sees it, photographs the
// screen into the folder of its second argument (shown.png), closes the
// splash the way its first argument names ("awt", "zun", "zun-after" or
// "main-returns", which leaves it to the launcher), and photographs the
// screen again once it should be gone (closed.png).
public final class SplashApp {
    static void shoot(String folder, String name) throws Exception {
        Process p = new ProcessBuilder("import", "-window", "root", folder + "/" + name).inheritIO().start();
        System.out.println(name + "=" + p.waitFor());
    }

    public static void main(String[] args) throws Exception {
        final String how = args[0], folder = args[1];
        java.awt.SplashScreen splash = java.awt.SplashScreen.getSplashScreen();
        System.out.println("awt=" + (splash == null ? "none" : splash.getSize().width + "x" + splash.getSize().height));
        System.out.println("url=" + (splash == null ? "none" : String.valueOf(splash.getImageURL())));
        System.out.println("zun=" + (com.tarnwick.zun.SplashScreen.getSplashScreen() != null));
        shoot(folder, "shown.png");
        if (how.equals("awt")) splash.close();
        if (how.equals("zun")) com.tarnwick.zun.SplashScreen.getSplashScreen().close();
        if (how.equals("zun-after")) com.tarnwick.zun.SplashScreen.getSplashScreen().autoClose(300);
        new Thread() {
            public void run() {
                try {
                    Thread.sleep(1500);
                    shoot(folder, "closed.png");
                } catch (Exception e) {
                    e.printStackTrace();
                }
            }
        }.start();
        if (how.equals("main-returns")) return;
        Thread.sleep(1000);
        System.out.println("visible=" + (splash != null && splash.isVisible()));
    }
}
