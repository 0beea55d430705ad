// The application of the README's examples: says that it ran, with its
// arguments.
package com.example;

public class Lumenfold {
    public static void main(String[] args) {
        System.out.println("Lumenfold ran with " + String.join(",", args));
    }
}
