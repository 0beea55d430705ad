// The stream handler of the launcher's "zun:" URLs. A connection reads the
// resource's bytes through the executable's native method once and keeps
// them in a table of soft references, so that later opens of the same URL
// text are served from memory for as long as memory allows.
//
// The class files are made for the oldest runtimes (version 45.3), so this
// source uses nothing such a runtime lacks: no class literals, no
// StringBuilder, no generics.
package com.tarnwick.zun;

import java.io.ByteArrayInputStream;
import java.io.FileNotFoundException;
import java.io.IOException;
import java.io.InputStream;
import java.lang.ref.SoftReference;
import java.net.URL;
import java.net.URLConnection;
import java.net.URLStreamHandler;
import java.util.Hashtable;

public class Handler extends URLStreamHandler {
    // URL text -> SoftReference to the resource's bytes; entries stay.
    protected static Hashtable loadedData;

    static {
        loadedData = new Hashtable();
        String path = System.getProperty("zun.app.path");
        if (path != null) {
            try {
                System.load(path);
            } catch (UnsatisfiedLinkError e) {
            } catch (SecurityException e) {
            }
        }
    }

    public Handler() {
        super();
    }

    protected URLConnection openConnection(URL url) throws IOException {
        final String resource = url.toString();
        return new URLConnection(url) {
            public void connect() {
            }

            public InputStream getInputStream() throws IOException {
                byte[] data = null;
                SoftReference cached = (SoftReference) loadedData.get(resource);
                if (cached != null) {
                    data = (byte[]) cached.get();
                }
                if (data == null) {
                    data = loadResourceData(resource);
                    loadedData.put(resource, new SoftReference(data));
                }
                if (data == null) {
                    throw new FileNotFoundException(resource);
                }
                return new ByteArrayInputStream(data);
            }

            public String getContentType() {
                return guessContentTypeFromName(resource);
            }
        };
    }

    // The bytes of the resource that a "zun:" URL text names, or null.
    protected native byte[] loadResourceData(String resource);
}
