// Decodes many inputs with Mozilla's encoding_rs, for the differential test
// of our decoders. The file named by the one argument holds records of
//   [label length: u8][label][input length: u32 LE][input]
// and standard output gets, for each, [text length: u32 LE][UTF-8 text]:
// the label's decoder alone, without looking for a byte-order mark, in
// replacement mode. An unknown label is an error.
use std::io::Write;

fn read_u32(data: &[u8], at: &mut usize) -> usize {
    let value = u32::from_le_bytes([data[*at], data[*at + 1], data[*at + 2], data[*at + 3]]);
    *at += 4;
    value as usize
}

fn main() {
    let path = std::env::args().nth(1).expect("usage: encoding_rs_decode RECORDS");
    let data = std::fs::read(path).expect("cannot read the records");
    let mut out = Vec::new();
    let mut at = 0;
    while at < data.len() {
        let label_length = data[at] as usize;
        at += 1;
        let label = &data[at..at + label_length];
        at += label_length;
        let length = read_u32(&data, &mut at);
        let input = &data[at..at + length];
        at += length;
        let encoding = encoding_rs::Encoding::for_label(label).expect("unknown label");
        let (text, _) = encoding.decode_without_bom_handling(input);
        out.extend_from_slice(&(text.len() as u32).to_le_bytes());
        out.extend_from_slice(text.as_bytes());
    }
    std::io::stdout().write_all(&out).expect("cannot write the texts");
}
