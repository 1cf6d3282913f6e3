declare module 'pdfmake/build/pdfmake.js' {
  const library: unknown
  export default library
}
