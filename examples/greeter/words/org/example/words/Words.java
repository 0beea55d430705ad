package org.example.words;

/** A class that lives in the sample's second jar. */
public final class Words {
    private Words() {
    }

    public static String flourish() {
        return "Have a good day.";
    }
}
