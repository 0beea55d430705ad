// A module descriptor in a jar on the class path: never a class.
module probe.mod {
}
