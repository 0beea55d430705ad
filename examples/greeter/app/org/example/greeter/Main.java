package org.example.greeter;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStream;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;

import org.example.words.Words;

/** The sample application: its class, a class from a second jar and a resource. */
public class Main {
    public static void main(String[] args) throws IOException {
        String name = args.length > 0 ? String.join(" ", args) : "world";
        String greeting;
        try (InputStream in = Main.class.getResourceAsStream("/greeting.txt")) {
            if (in == null) {
                throw new IOException("greeting.txt is missing");
            }
            greeting = new BufferedReader(new InputStreamReader(in, StandardCharsets.UTF_8)).readLine();
        }
        System.out.println(greeting.replace("{name}", name) + " " + Words.flourish());
        System.out.println("(loaded from " + Main.class.getResource("Main.class") + ")");
    }
}
