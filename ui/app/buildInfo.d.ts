/** The UI package's version, written in by the build. */
declare const __PEBBLO_VERSION__: string;
