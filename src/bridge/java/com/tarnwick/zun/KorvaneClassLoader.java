// The class loader of the launcher's archive, and the system class loader
// of a launched application. Standard delegation asks the parent (the class
// path's loader, which reads the class path with the executable at its
// head) first; what the parent cannot find comes out of the
// executable's archive and the archives nested in it, through the native
// methods the executable provides.
//
// The class file is made for the oldest runtimes (version 46.0), so this
// source uses nothing such a runtime lacks: no class literals, no
// StringBuilder, no generics.
package com.tarnwick.zun;

import java.net.URL;
import java.util.Enumeration;

public class KorvaneClassLoader extends ClassLoader {
    static {
        // The natives live in the executable named by zun.app.path. The
        // launcher registers them itself and says so in
        // zun.natives.registered; otherwise, where the running executable
        // cannot be loaded as a library, the failed load is of no consequence.
        String path = System.getProperty("zun.app.path");
        if (path != null && !"true".equals(System.getProperty("zun.natives.registered"))) {
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError e) {
            } catch (SecurityException e) {
            }
        }
    }

    public KorvaneClassLoader() {
        super();
    }

    // The constructor the VM calls when this class is named by
    // java.system.class.loader: `parent` is the class path's loader.
    public KorvaneClassLoader(ClassLoader parent) {
        super(parent);
    }

    protected native Class findClass(String name) throws ClassNotFoundException;

    protected native URL findResource(String name);

    protected native Enumeration findResources(String name);
}
