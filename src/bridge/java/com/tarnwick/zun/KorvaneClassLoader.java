// The class loader of the launcher's archive. Standard delegation asks the
// parent (the system class loader, which reads the class path with the
// executable at its head) first; what the parent cannot find comes out of the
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
        // The natives live in the executable named by zun.app.path. Where the
        // running executable cannot be loaded as a library, the launcher has
        // registered them already, and the failed load is of no consequence.
        String path = System.getProperty("zun.app.path");
        if (path != null) {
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

    protected native Class findClass(String name) throws ClassNotFoundException;

    protected native URL findResource(String name);

    protected native Enumeration findResources(String name);
}
